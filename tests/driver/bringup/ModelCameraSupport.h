#pragma once
// A ZQ11 or ZQ12 on a scripted board whose protected members the model tests look at and set:
// made and initialised (parts, buffers, task core) with the scripted board, then put into the
// ready state.
#include <gtest/gtest.h>

#include <memory>

#include "BringupSupport.h"
#include "ScriptedBoard.h"
#include "driver/CameraZQ11.h"
#include "driver/CameraZQ12.h"

namespace zq::driver::bringup {

template <typename Model>
class OpenModel : public Model {
 public:
  using Model::m_colorMode;
  using Model::m_frameBuffers;
  using Model::m_lvBinning;
  using Model::m_lvBuffer;
  using Model::m_lvBufferPixels;
  using Model::m_lvBytesAChannel;
  using Model::m_lvDestHeight;
  using Model::m_lvDestWidth;
  using Model::m_lvFrameDropped;
  using Model::m_lvHeight;
  using Model::m_lvImageType;
  using Model::m_lvPartCounter;
  using Model::m_lvPassCount;
  using Model::m_lvSourceOffset;
  using Model::m_lvStartStamp;
  using Model::m_lvWidth;
  using Model::m_lvZoomValue;
  using Model::m_powerState;
  using Model::m_siaBytesAChannel;
  using Model::m_siaCcdType;
  using Model::m_siaHeight;
  using Model::m_siaSizeId;
  using Model::m_siaWidth;

  // The board and task threads stop while this is still the object's whole type: a thread still
  // calling the model's virtual functions must not meet the destructors below taking it apart.
  ~OpenModel() { this->Exit(); }
};

template <typename Camera>
class ModelCameraTest : public SimulatorTest {
 protected:
  void SetUp() override {
    SimulatorTest::SetUp();
    board_ = new LockedBoard(&fate_);
    slot_ = std::make_unique<BoardSlot>(board_);
    camera_ = std::make_unique<OpenModel<Camera>>();
    ASSERT_EQ(camera_->InitializeCamera(0, nullptr, 0), 1);
    ASSERT_EQ(camera_->RegisterCallback(&ReportLog::Callback, &log_), 1);
    camera_->SetState(kCamStateIdle);
  }
  void TearDown() override {
    camera_.reset();
    slot_.reset();
    SimulatorTest::TearDown();
  }
  std::pair<int, int> Pair() { return SimulatorTest::Pair(camera_.get()); }

  BoardFate fate_;
  LockedBoard* board_ = nullptr;
  std::unique_ptr<BoardSlot> slot_;
  std::unique_ptr<OpenModel<Camera>> camera_;
  ReportLog log_;
};

}  // namespace zq::driver::bringup
